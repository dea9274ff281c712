/*
 * Turns SDL mouse events into records queued in the one registered MouseDevice, and keeps SDL's
 * window grab and cursor in step with its acquisition. HandleMouseSdlEvent and the Inject
 * functions find the device under the registry lock and call its producer methods, which queue
 * under the device's own lock and then signal the notify event; a reader drains the queue with
 * Read. The locks nest in that order, registry before device. Acquiring or losing the mouse just
 * sets a shared flag, which SyncMouseCapture later applies to SDL.
 */
#include "platform/input.h"

#include <SDL.h>

#include <atomic>

namespace plat {

namespace {

// The one system mouse that the event pump feeds. The registry lock is held while an event is
// handed over, so a device is never destroyed under the pump.
std::mutex s_RegistryMutex;
// Not owned: the caller of CreateMouse holds the device, and its destructor clears this pointer.
MouseDevice* s_SystemMouse = nullptr;
// Atomic because SyncMouseCapture reads it without a lock while other threads may be acquiring or
// releasing.
std::atomic<bool> s_WantCapture{false};

} // namespace

std::unique_ptr<InputSystem> InputSystem::Create()
{
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return nullptr;
    return std::unique_ptr<InputSystem>(new InputSystem());
}

InputSystem::~InputSystem()
{
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

std::unique_ptr<MouseDevice> InputSystem::CreateMouse()
{
    // The check and the registration share one lock, so two simultaneous callers cannot both get a
    // mouse.
    std::lock_guard lock(s_RegistryMutex);
    if (s_SystemMouse)
        return nullptr;
    std::unique_ptr<MouseDevice> mouse(new MouseDevice());
    s_SystemMouse = mouse.get();
    return mouse;
}

MouseDevice::~MouseDevice()
{
    {
        std::lock_guard lock(s_RegistryMutex);
        if (s_SystemMouse == this)
            s_SystemMouse = nullptr;
    }
    // A device destroyed while acquired would otherwise leave the capture wanted; the next sync
    // now gives the pointer back.
    s_WantCapture.store(false);
}

bool MouseDevice::SetBufferSize(std::size_t records)
{
    if (records < 1 || records > 4096)
        return false;
    std::lock_guard lock(m_Mutex);
    m_Capacity = records;
    // Shrinking discards the oldest records at once and does not count as an overflow: 10 queued
    // with a new size of 4 loses the first 6.
    while (m_Records.size() > m_Capacity)
        m_Records.pop_front();
    return true;
}

std::size_t MouseDevice::BufferSize() const
{
    std::lock_guard lock(m_Mutex);
    return m_Capacity;
}

// The event is borrowed. Notify signals it outside the lock, so it must outlive any producer call
// already running.
void MouseDevice::SetNotifyEvent(Event* event)
{
    std::lock_guard lock(m_Mutex);
    m_Event = event;
}

bool MouseDevice::Acquire()
{
    {
        std::lock_guard lock(m_Mutex);
        m_Acquired = true;
        // Reacquiring cancels a loss that has not been read yet, so Read will not report it
        // afterwards.
        m_Lost = false;
    }
    s_WantCapture.store(true);
    return true;
}

// Unlike LoseInput, this neither signals the event nor leaves a loss to report; Read answers
// NotAcquired from here on.
void MouseDevice::Unacquire()
{
    {
        std::lock_guard lock(m_Mutex);
        m_Acquired = false;
        m_Lost = false;
        m_Records.clear();
    }
    s_WantCapture.store(false);
}

bool MouseDevice::IsAcquired() const
{
    std::lock_guard lock(m_Mutex);
    return m_Acquired;
}

MouseRead MouseDevice::Read(MouseRecord& out)
{
    std::lock_guard lock(m_Mutex);
    // Tested first because LoseInput also clears m_Acquired, which would hide the loss. It is
    // reported once; later reads say NotAcquired until Acquire is called.
    if (m_Lost) {
        m_Lost = false;
        return MouseRead::InputLost;
    }
    if (!m_Acquired)
        return MouseRead::NotAcquired;
    if (m_Records.empty())
        return MouseRead::Empty;
    out = m_Records.front();
    m_Records.pop_front();
    return MouseRead::Record;
}

std::size_t MouseDevice::Queued() const
{
    std::lock_guard lock(m_Mutex);
    return m_Records.size();
}

bool MouseDevice::TakeOverflow()
{
    std::lock_guard lock(m_Mutex);
    const bool overflow = m_Overflow;
    m_Overflow = false;
    return overflow;
}

// The caller holds m_Mutex. A full buffer gives up its oldest record to keep the newest: at the
// default size, the 65th unread record pushes out the first.
void MouseDevice::PushLocked(std::uint32_t offset, std::uint32_t data, std::uint32_t timeStamp, std::uint32_t sequence)
{
    if (m_Records.size() >= m_Capacity) {
        m_Records.pop_front();
        m_Overflow = true;
    }
    m_Records.push_back({offset, data, timeStamp, sequence});
}

// Must be called with m_Mutex released, since it locks it itself. Signalling after the unlock also
// spares the woken reader a wait on that mutex.
void MouseDevice::Notify()
{
    Event* event;
    {
        std::lock_guard lock(m_Mutex);
        event = m_Event;
    }
    if (event)
        event->Set();
}

void MouseDevice::AddMotion(std::int32_t dx, std::int32_t dy, std::uint32_t timeStamp)
{
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Acquired || (dx == 0 && dy == 0))
            return;
        const std::uint32_t sequence = m_NextSequence++;
        // An axis that did not move gets no record: dx = -3, dy = 0 queues a single X record with
        // data 0xFFFFFFFD.
        if (dx != 0)
            PushLocked(kMouseOfsX, static_cast<std::uint32_t>(dx), timeStamp, sequence);
        if (dy != 0)
            PushLocked(kMouseOfsY, static_cast<std::uint32_t>(dy), timeStamp, sequence);
    }
    Notify();
}

void MouseDevice::AddPosition(std::int32_t x, std::int32_t y, std::uint32_t timeStamp)
{
    {
        std::lock_guard lock(m_Mutex);
        // Zero is a real coordinate here, so unlike AddMotion nothing is filtered by value.
        if (!m_Acquired)
            return;
        const std::uint32_t sequence = m_NextSequence++;
        PushLocked(kMouseOfsPositionX, static_cast<std::uint32_t>(x), timeStamp, sequence);
        PushLocked(kMouseOfsPositionY, static_cast<std::uint32_t>(y), timeStamp, sequence);
    }
    Notify();
}

void MouseDevice::AddButton(int button, bool pressed, std::uint32_t timeStamp)
{
    // Also drops the -1 that ButtonIndex returns for buttons without a record offset.
    if (button < 0 || button > 3)
        return;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Acquired)
            return;
        PushLocked(kMouseOfsButton0 + static_cast<std::uint32_t>(button), pressed ? kMouseButtonPressed : 0, timeStamp,
            m_NextSequence++);
    }
    Notify();
}

void MouseDevice::AddWheel(std::int32_t delta, std::uint32_t timeStamp)
{
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Acquired || delta == 0)
            return;
        PushLocked(kMouseOfsWheel, static_cast<std::uint32_t>(delta), timeStamp, m_NextSequence++);
    }
    Notify();
}

// Signals the event so that a waiting reader wakes and finds InputLost. Repeated losses while
// unacquired do nothing.
void MouseDevice::LoseInput()
{
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Acquired)
            return;
        m_Acquired = false;
        m_Lost = true;
        m_Records.clear();
    }
    s_WantCapture.store(false);
    Notify();
}

namespace {

// An explicit mapping is needed because SDL numbers the middle button before the right one, while
// the records put right before middle.
int ButtonIndex(std::uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

} // namespace

bool HandleMouseSdlEvent(const SDL_Event& event)
{
    bool taken = false;
    {
        std::lock_guard lock(s_RegistryMutex);
        MouseDevice* mouse = s_SystemMouse;
        if (mouse) {
            switch (event.type) {
            case SDL_MOUSEMOTION: {
                const SDL_MouseMotionEvent& m = event.motion;
                // Mouse events that SDL makes up from touches queue nothing, yet still count as
                // taken.
                if (m.which != SDL_TOUCH_MOUSEID) {
                    if (m.windowID != 0 || (m.xrel == 0 && m.yrel == 0))
                        mouse->AddPosition(m.x, m.y, m.timestamp);
                    else
                        mouse->AddMotion(m.xrel, m.yrel, m.timestamp);
                }
                taken = true;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const SDL_MouseButtonEvent& b = event.button;
                if (b.which != SDL_TOUCH_MOUSEID) {
                    if (b.windowID != 0)
                        mouse->AddPosition(b.x, b.y, b.timestamp);
                    mouse->AddButton(ButtonIndex(b.button), event.type == SDL_MOUSEBUTTONDOWN, b.timestamp);
                }
                taken = true;
                break;
            }
            case SDL_MOUSEWHEEL: {
                std::int32_t notches = event.wheel.y;
                // A flipped wheel reports the opposite sign, so y = 2 becomes -2 notches and a
                // delta of -240.
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                    notches = -notches;
                mouse->AddWheel(notches * kMouseWheelDelta, event.wheel.timestamp);
                taken = true;
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    mouse->LoseInput();
                    taken = true;
                }
                break;
            default: break;
            }
        }
    }
    // Runs after every event, taken or not and even with no device, so a wish set by another
    // thread is applied at the next event.
    SyncMouseCapture();
    return taken;
}

void HandleMouseEventFromPump(const void* event)
{
    if (event)
        HandleMouseSdlEvent(*static_cast<const SDL_Event*>(event));
}

// True means that a system mouse exists, not that a record was queued: an unacquired device
// ignores the motion.
bool InjectMouseMotion(std::int32_t dx, std::int32_t dy, std::uint32_t timeStamp)
{
    std::lock_guard lock(s_RegistryMutex);
    if (!s_SystemMouse)
        return false;
    s_SystemMouse->AddMotion(dx, dy, timeStamp);
    return true;
}

bool InjectMouseButton(int button, bool pressed, std::uint32_t timeStamp)
{
    std::lock_guard lock(s_RegistryMutex);
    if (!s_SystemMouse)
        return false;
    s_SystemMouse->AddButton(button, pressed, timeStamp);
    return true;
}

// Does not sync the capture itself; the grab ends at the next SyncMouseCapture.
bool InjectMouseFocusLost()
{
    std::lock_guard lock(s_RegistryMutex);
    if (!s_SystemMouse)
        return false;
    s_SystemMouse->LoseInput();
    return true;
}

void SyncMouseCapture()
{
    // The event subsystem can run without video, and then there is no window or cursor to change.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    SDL_Window* grabbed = SDL_GetGrabbedWindow();
    if (s_WantCapture.load()) {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        // With no focused window the grab waits for a later sync. Comparing first avoids repeating
        // the SDL call on every event, and moves the grab if the focus is now on another window.
        if (focus != nullptr && grabbed != focus)
            SDL_SetWindowGrab(focus, SDL_TRUE);
        if (SDL_ShowCursor(SDL_QUERY) != SDL_DISABLE)
            SDL_ShowCursor(SDL_DISABLE);
    } else {
        if (grabbed != nullptr)
            SDL_SetWindowGrab(grabbed, SDL_FALSE);
        if (SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE)
            SDL_ShowCursor(SDL_ENABLE);
    }
}

} // namespace plat
