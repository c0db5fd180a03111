// Quarvel's entry point.
#include "qt/application.h"
#include "record/file_store.h"

int main(int argc, char** argv) {
    // First, while this is the process's one thread.
    quarvel::RememberUmask();
    return quarvel::RunQuarvel(argc, argv);
}
