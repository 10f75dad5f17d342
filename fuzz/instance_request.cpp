// A second start's request as the running program reads it off its socket:
// a request it takes must come out of the frame builder the same.
#include "shell/SingleInstanceUnit.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TInstanceRequest request;
    qsizetype used = 0;
    if (ParseInstanceRequest(bytes, request, &used) != FrameComplete)
        return 0;
    if (used > bytes.size())
        abort();
    const QByteArray frame = InstanceRequestFrame(request.Code, request.Path);
    TInstanceRequest again;
    qsizetype usedAgain = 0;
    if (ParseInstanceRequest(frame, again, &usedAgain) != FrameComplete || usedAgain != frame.size()
        || again.Code != request.Code || again.Path != request.Path)
        abort();
    return 0;
}
