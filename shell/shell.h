// The application's state words; they live at the document floor (model/app_state.h), where every
// floor can read them.
#pragma once

#include "model/app_state.h"
