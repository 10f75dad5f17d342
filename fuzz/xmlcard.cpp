// The ".vorn" XML ECG card: load, save a copy, load the copy.
#include "EcgCardRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzFiles::EcgCardRoundTrip("in.vorn", "out.vorn", data, size);
    return 0;
}
