// The mouse pointer out of the way of the windows tests make (see park_cursor.cpp).
#pragma once

void TestDisplay_ParkCursor();
