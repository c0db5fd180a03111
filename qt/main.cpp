// Quarvel's entry point.
#include "qt/application.h"

int main(int argc, char** argv) {
    return quarvel::RunQuarvel(argc, argv);
}
