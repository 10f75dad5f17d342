// The remover: started by the program at its end, it waits until the
// program has wholly ended and then removes what the program's list of its
// own files still names (see platform/OwnFiles.h). A program of its own, so
// that it holds nothing of the program's and its command line shows only
// where the lists are. It inherits no descriptor of the program's, but the
// kernel closes the program's copies in it as its exec starts: a write a
// share still holds keeps it waiting there, as it keeps the program's own
// end.
#include "platform/OwnFiles.h"

int main(int argc, char *argv[])
{
    return OwnFiles::RemoverMain(argc, argv);
}
