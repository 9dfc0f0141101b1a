#include "shell/keymap.h"

int KeyMap_TranslateMessage(int, MSG*)
{
    return 0;
}

void LoadKeyboardMaps()
{
}

void SaveKeyboardMaps()
{
}
