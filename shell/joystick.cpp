// The joystick: DirectInput 8, loaded only when the preference asks for it, its device, profile and
// spring effect, and the poll that the main loop runs before every message.
#include "shell/joystick.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "shell/app.h"
#include "shell/mainframe.h"

namespace {

tJOYSTICK g_Joystick;
HMODULE   g_DInput;   // dinput8.dll while a DirectInput object exists

using PFNDIRECTINPUT8CREATE = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, void**, IUnknown*);

// The record's data offsets (DIJOYSTATE): eight axes, four hats, 32 buttons.
enum : DWORD {
    // Each END is the first offset past its group, so the three ranges meet without overlapping.
    OFFSET_AXES = 0, OFFSET_AXES_END = 32,
    OFFSET_HATS = 32, OFFSET_HATS_END = 48,
    OFFSET_BUTTONS = 48, OFFSET_BUTTONS_END = 80,
};
enum : DWORD { JOY_BUFFERSIZE = 128 };

// The entry written for a focus context without any button: button 1 turns by 10000 and -10000.
constexpr wchar_t kDefaultEntry[] = L"1  1 10000 0  2 -10000 0";
// The same entry as the text above in its stored form: button numbers 1 and 2 become 0 and 1, as
// Joystick_ReadProfile would make them. Change both together.
constexpr tJOYACTION kDefaultAction = {0, 1, 0, 10000, 0, 1, -10000, 0};

template <class T> void ReleaseOf(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Takes the first device that can be created and stops. One that fails is passed over, and the
// device field stays null if none works.
BOOL CALLBACK EnumDeviceCallback(const DIDEVICEINSTANCEW* instance, void* context)
{
    auto* joystick = static_cast<tJOYSTICK*>(context);
    IDirectInputDevice8W* device = nullptr;
    if (FAILED(joystick->directInput->CreateDevice(instance->guidInstance, &device, nullptr)) || !device)
        return DIENUM_CONTINUE;
    joystick->device = device;
    return DIENUM_STOP;
}

BOOL CALLBACK CountFfAxesCallback(const DIDEVICEOBJECTINSTANCEW* object, void* context)
{
    if (object->dwFlags & DIDOI_FFACTUATOR)
        ++*static_cast<int*>(context);
    return DIENUM_CONTINUE;
}

void LoadProfile(tJOYSTICK* joystick)
{
    DIDEVICEINSTANCEW info = {};
    info.dwSize = sizeof(info);
    if (FAILED(joystick->device->GetDeviceInfo(&info)))
        return;
    // The profile type is itself an array, so it is allocated as an array of one to get a pointer
    // to the whole table; Close must use delete[].
    auto* profile = new (std::nothrow) tJOYPROFILE[1];
    if (!profile)
        return;
    memset(profile, 0, sizeof(tJOYPROFILE));
    wchar_t path[MAX_PATH];
    Joystick_ProfilePath(info.tszProductName, path, MAX_PATH);
    // Without a usable path the table is kept all zero, and no default entries are put in.
    if (path[0])
        Joystick_ReadProfile(path, profile);
    joystick->profile = profile;
}

// The spring the receiving windows shape: two axes, all conditions zero, running for ever.
void CreateSpring(tJOYSTICK* joystick)
{
    // The axes are named by their offsets in the data format, so the format must be set before the
    // effect is created.
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG directions[2] = {0, -1};
    DICONDITION conditions[2] = {};
    DIEFFECT effect = {};
    effect.dwSize = sizeof(effect);
    effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    effect.dwDuration = INFINITE;
    effect.dwSamplePeriod = 0;
    effect.dwGain = DI_FFNOMINALMAX;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.dwTriggerRepeatInterval = 0;
    effect.cAxes = 2;
    effect.rgdwAxes = axes;
    effect.rglDirection = directions;
    effect.lpEnvelope = nullptr;
    effect.cbTypeSpecificParams = sizeof(conditions);
    effect.lpvTypeSpecificParams = conditions;
    effect.dwStartDelay = 0;
    if (FAILED(joystick->device->CreateEffect(GUID_Spring, &effect, &joystick->spring, nullptr)))
        return;
    // DirectInput plays effects only on an acquired device, so this comes before Start.
    joystick->device->Acquire();
    if (joystick->spring)
        joystick->spring->Start(1, 0);
}

// The opening steps in order; a failing step leaves what was made before it in place.
void Open(tJOYSTICK* joystick)
{
    g_DInput = LoadLibraryW(L"dinput8.dll");
    auto create = g_DInput ? reinterpret_cast<PFNDIRECTINPUT8CREATE>(
                                 reinterpret_cast<void*>(GetProcAddress(g_DInput, "DirectInput8Create")))
                           : nullptr;
    // A failure here undoes everything, the library included, so App_OpenJoystick still sees a
    // closed joystick and a later call can try again.
    if (!create || FAILED(create(g_hInstance, DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                 reinterpret_cast<void**>(&joystick->directInput), nullptr)) ||
        !joystick->directInput) {
        joystick->directInput = nullptr;
        if (g_DInput)
            FreeLibrary(g_DInput);
        g_DInput = nullptr;
        return;
    }
    // A controller with force feedback first, else any.
    joystick->directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumDeviceCallback, joystick,
                                       DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK);
    if (!joystick->device)
        joystick->directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumDeviceCallback, joystick, DIEDFL_ATTACHEDONLY);
    IDirectInputDevice8W* device = joystick->device;
    if (!device)
        return;
    // Force feedback needs exclusive access; background access keeps the input coming while
    // another window is in front.
    if (FAILED(device->SetCooperativeLevel(g_hFrame, DISCL_EXCLUSIVE | DISCL_BACKGROUND)))
        return;
    LoadProfile(joystick);
    joystick->contextCount = JOY_CONTEXTS;
    device->Acquire();
    if (FAILED(device->SetDataFormat(&c_dfDIJoystick)))
        return;
    // The event resets itself when a wait on it ends, so no one has to clear it.
    joystick->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!joystick->event || FAILED(device->SetEventNotification(joystick->event)))
        return;
    // A DirectInput device buffers nothing by default, and the poll's GetDeviceData would then
    // have no records to take.
    DIPROPDWORD buffer = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, JOY_BUFFERSIZE};
    device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
    // The device's own centring is turned off so that it doesn't work against the spring effect.
    DIPROPDWORD centre = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, DIPROPAUTOCENTER_OFF};
    device->SetProperty(DIPROP_AUTOCENTER, &centre.diph);
    int ffAxes = 0;
    if (FAILED(device->EnumObjects(CountFfAxesCallback, &ffAxes, DIDFT_AXIS)))
        return;
    CreateSpring(joystick);
}

// Takes things down in reverse: the effect before its device, the device before DirectInput, the
// event after the device that signals it, and the library last, since the objects' code lives in
// it.
void Close(tJOYSTICK* joystick)
{
    if (joystick->device)
        joystick->device->Unacquire();
    ReleaseOf(joystick->spring);
    ReleaseOf(joystick->device);
    ReleaseOf(joystick->directInput);
    if (joystick->event)
        CloseHandle(joystick->event);
    delete[] joystick->profile;
    *joystick = tJOYSTICK();
    if (g_DInput)
        FreeLibrary(g_DInput);
    g_DInput = nullptr;
}

} // namespace

// Open means that either pointer is set, so a device set by Joystick_SetDeviceForTest counts too.
// If DirectInput started but no controller was found, the joystick is still open: a controller
// plugged in later is found only after a close and a new open.
void App_OpenJoystick(int on)
{
    const bool open = g_Joystick.directInput != nullptr || g_Joystick.device != nullptr;
    if ((on != 0) == open)
        return;
    if (on)
        Open(&g_Joystick);
    else
        Close(&g_Joystick);
}

// Offset 20 is axis 5, 36 is hat 1 and 50 is button 2. Offset 2 is nothing, because axes and hats
// take four bytes each. On false the outputs are left untouched.
bool Joystick_ClassifyRecord(DWORD offset, UINT* message, WPARAM* index)
{
    if (offset < OFFSET_AXES_END && offset % 4 == 0) {
        *message = JOYMSG_AXIS;
        *index = (offset - OFFSET_AXES) / 4;
    } else if (offset >= OFFSET_HATS && offset < OFFSET_HATS_END && offset % 4 == 0) {
        *message = JOYMSG_HAT;
        *index = (offset - OFFSET_HATS) / 4;
    } else if (offset >= OFFSET_BUTTONS && offset < OFFSET_BUTTONS_END) {
        *message = JOYMSG_BUTTON;
        *index = offset - OFFSET_BUTTONS;
    } else {
        return false;
    }
    return true;
}

void App_PollJoystick()
{
    IDirectInputDevice8W* device = g_Joystick.device;
    if (!device)
        return;
    HRESULT hr = device->Poll();
    DIDEVICEOBJECTDATA record = {};
    // Asks for one record; on return count is 0 when the buffer was empty. The record read is
    // removed from the buffer, so with no focused window it is dropped.
    DWORD count = 1;
    if (SUCCEEDED(hr))
        hr = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), &record, &count, 0);
    if (SUCCEEDED(hr)) {
        hr = device->GetDeviceState(sizeof(DIJOYSTATE), &g_Joystick.state);
        UINT message;
        WPARAM index;
        HWND focus = GetFocus();
        if (count == 1 && focus && Joystick_ClassifyRecord(record.dwOfs, &message, &index)) {
            // The pointer stays valid until the message is handled because the record is static,
            // but its state may by then come from a later poll.
            if (message != JOYMSG_AXIS)
                PostMessageW(focus, JOYMSG_STATE, 0, reinterpret_cast<LPARAM>(&g_Joystick));
            PostMessageW(focus, message, index, static_cast<LPARAM>(record.dwData));
        }
    }
    // Also serves a device that was never acquired; its data is read from the next poll on.
    if (hr == DIERR_NOTACQUIRED)
        device->Acquire();
}

HANDLE App_GetJoystickEvent()
{
    return g_Joystick.event;
}

const tJOYSTICK* App_GetJoystick()
{
    return &g_Joystick;
}

void Joystick_ProfilePath(const wchar_t* productName, wchar_t* path, int capacity)
{
    if (!path || capacity < 1)
        return;
    path[0] = 0;
    wchar_t folder[MAX_PATH];
    // A length of MAX_PATH means the program's path was cut off, so the result stays empty.
    DWORD n = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    if (wchar_t* slash = wcsrchr(folder, L'\\'))
        slash[1] = 0;
    // The device names its own file: nothing in the name may lead out of the profile folder.
    wchar_t name[MAX_PATH];
    int k = 0;
    // A product called "Pad: A/B" gives the file name "Pad_ A_B". Control characters are replaced
    // as well.
    for (const wchar_t* p = productName ? productName : L""; *p && k < MAX_PATH - 1; ++p)
        name[k++] = (*p < 32 || wcschr(L"\\/:*?\"<>|", *p)) ? L'_' : *p;
    name[k] = 0;
    // A leading dot is refused, which rules out the names "." and "..".
    if (k == 0 || name[0] == L'.')
        return;
    int written = swprintf(path, capacity, L"%lsJoystick Profiles\\%ls.ini", folder, name);
    // A path that didn't fit is emptied, so the caller never opens a truncated name.
    if (written < 0 || written >= capacity)
        path[0] = 0;
}

void Joystick_ReadProfile(const wchar_t* path, tJOYPROFILE* profile)
{
    if (!path || !path[0] || !profile)
        return;
    for (int context = 0; context < JOY_CONTEXTS; ++context) {
        wchar_t section[16];
        swprintf(section, 16, L"Focus%d", context + 1);
        bool any = false;
        for (int button = 0; button < JOY_BUTTONS; ++button) {
            wchar_t key[16], line[256];
            swprintf(key, 16, L"Button%d", button + 1);
            GetPrivateProfileStringW(section, key, L"", line, 256, path);
            if (!line[0])
                continue;
            // Any text counts as an entry, even if no number can be read from it, and keeps the
            // default from being written.
            any = true;
            tJOYACTION& e = (*profile)[context][button];
            // Cleared first, so that the numbers a short line leaves out are zero.
            e = tJOYACTION();
            swscanf(line, L"%d %d %d %d %d %d %d", &e.a, &e.b, &e.c, &e.d, &e.e, &e.f, &e.g);
            // The file counts B and E from 1.
            if (e.b != 0)
                --e.b;
            if (e.e != 0)
                --e.e;
        }
        if (!any) {
            (*profile)[context][0] = kDefaultAction;
            wchar_t folder[MAX_PATH];
            wcsncpy(folder, path, MAX_PATH - 1);
            folder[MAX_PATH - 1] = 0;
            if (wchar_t* slash = wcsrchr(folder, L'\\')) {
                *slash = 0;
                // Writing the entry can create the file but not its folder. If the folder exists,
                // the call just fails and the result isn't needed.
                CreateDirectoryW(folder, nullptr);
            }
            WritePrivateProfileStringW(section, L"Button1", kDefaultEntry, path);
        }
    }
}

void Joystick_SetDeviceForTest(IDirectInputDevice8W* device)
{
    // The new reference is taken before the old one is released, so setting the same device again
    // can't destroy it.
    if (device)
        device->AddRef();
    ReleaseOf(g_Joystick.device);
    g_Joystick.device = device;
}
