// recslice's driver, its main renamed so that the simulation calls it.
#define main recslice_main
#include "driver/recslice.cpp"
