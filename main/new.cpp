// The demo's entry point.
#include "main/driver.h"

int main(int argc, char **argv) { return velmora_main(argc, argv); }
