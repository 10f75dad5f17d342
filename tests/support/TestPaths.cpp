#include "TestPaths.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace TestPaths {

QString ScratchDir()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

} // namespace TestPaths
