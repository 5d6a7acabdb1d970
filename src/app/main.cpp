#include "app/startup.h"

int main(int argc, char **argv) { return varnoth::RunVarnoth(argc, argv); }
