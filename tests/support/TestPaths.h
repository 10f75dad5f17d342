#pragma once
#include <QString>

namespace TestPaths {
// A fresh scratch folder for one test; removed when the process ends.
QString ScratchDir();
} // namespace TestPaths
