// PLACEHOLDER until the code dialog lands: lets the program link.
#include "app/fcode.h"

Tf_code::Tf_code(HWND owner) : owner_(owner) {}
Tf_code::~Tf_code() = default;
