// unfcheck's driver, its main renamed so that the simulation calls it.
#define main unfcheck_main
#include "driver/unfcheck.cpp"
