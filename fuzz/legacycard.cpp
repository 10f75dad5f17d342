// The legacy card set, main file alone (its siblings missing): load, save a
// copy of the set, load the copy.
#include "EcgCardRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzFiles::EcgCardRoundTrip("in.ecg", "out.ecg", data, size);
    return 0;
}
