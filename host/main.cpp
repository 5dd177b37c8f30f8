#include "host/config.h"

int main(int argc, char** argv) {
    parseCommandLine(argc, argv);
    return 0;
}
