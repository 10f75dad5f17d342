#pragma once
// Sets (or, with a null value, removes) an environment variable for one
// scope and puts the old value back at its end.
#include <QByteArray>
#include <QtGlobal>

class EnvScope {
public:
    EnvScope(const char *name, const QByteArray &value, bool unset = false)
        : Name(name), Had(qEnvironmentVariableIsSet(name)), Old(qgetenv(name))
    {
        if (unset)
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvScope()
    {
        if (Had)
            qputenv(Name, Old);
        else
            qunsetenv(Name);
    }
    EnvScope(const EnvScope &) = delete;
    EnvScope &operator=(const EnvScope &) = delete;

    static EnvScope Unset(const char *name) { return EnvScope(name, {}, true); }

private:
    const char *Name;
    bool Had;
    QByteArray Old;
};
