// Compiled as C++17 by the packaging check: must stop at the first header with one clear error.
#include <ZembraFunctions/visualization/visualization.h>

int main() { return 0; }
