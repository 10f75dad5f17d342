#pragma once
// A text field whose text is stored in code page 1251 (card texts, the
// settings file): characters the code page cannot hold are refused as they
// are typed or pasted, rather than turned into '?' when the text is stored.
#include <QValidator>

class TCp1251Validator : public QValidator
{
    Q_OBJECT
public:
    explicit TCp1251Validator(QObject *parent = nullptr) : QValidator(parent) {}
    State validate(QString &input, int &pos) const override;
};
