// tovan: the freight-board client.
#include "gui/main/StartUp.h"

int main(int argc, char** argv) {
    return StartUp::run(argc, argv);
}
