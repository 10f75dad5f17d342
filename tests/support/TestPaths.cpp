/*
 * Keeps each scratch folder in one list for the life of the process; the first call also registers
 * the callback that removes them all.
 */
#include "TestPaths.h"

#include "platform/ProcessEnd.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace TestPaths {

QString ScratchDir()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    if (dirs.empty())
        ProcessEnd::AtEnd([] {
            for (const auto &dir : dirs)
                dir->remove();
        });
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

} // namespace TestPaths
