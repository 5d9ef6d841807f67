#include "app/host/src/window/app.h"

int main(int argc, char** argv) { return host::run(argc, argv); }
