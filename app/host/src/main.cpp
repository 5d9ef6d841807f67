#include "app/host/src/window/app.h"

int main() { return host::run(); }
