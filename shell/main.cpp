// Quarvel's entry point.
#include "shell/application.h"

int main(int argc, char** argv) {
    return quarvel::RunQuarvel(argc, argv);
}
