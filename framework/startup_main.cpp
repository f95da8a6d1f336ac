#include "framework/startup.h"

int main(int argc, char** argv) { return AfxStartup(argc, argv); }
