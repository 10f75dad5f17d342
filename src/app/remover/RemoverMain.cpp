// The remover: started by the program at its end, it waits until the
// program has wholly ended and then removes what the program's list of its
// own files still names (see platform/OwnFiles.h). A program of its own, so
// that it holds nothing of the program's and its command line shows only
// where the lists are.
#include "platform/OwnFiles.h"

int main(int argc, char *argv[])
{
    return OwnFiles::RemoverMain(argc, argv);
}
