#include "PrimarySelection.h"

namespace parchwillow::x11input
{
using juce::X11Symbols;
using juce::XWindowSystemUtilities::ScopedXLock;

namespace
{
    // JUCE's clipboard sends no more than this either; more would need X's INCR transfers.
    constexpr size_t largestTextSent = 1000000;
    constexpr long largestTextRead = 16 * 1024 * 1024;

    ::Display* displayIfOpen()
    {
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
            return windowSystem->getDisplay();

        return nullptr;
    }

    ::Window windowOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? x11input::windowOf (*peer) : 0;
    }

    const juce::XWindowSystemUtilities::Atoms& atoms()
    {
        return juce::XWindowSystem::getInstance()->getAtoms();
    }

    // STRING is Latin-1; a character outside it goes as '?', as X's own text conversions do.
    juce::MemoryBlock latin1Of (const juce::String& text)
    {
        juce::MemoryBlock bytes;

        for (const auto c : text)
        {
            const auto byte = (char) (c <= 0xff ? c : '?');
            bytes.append (&byte, 1);
        }

        return bytes;
    }

    juce::String textOfLatin1 (const unsigned char* bytes, size_t size)
    {
        std::vector<juce::juce_wchar> characters (bytes, bytes + size);
        return juce::String (juce::CharPointer_UTF32 (characters.data()), characters.size());
    }
}

void PrimarySelection::offer (juce::Component& newOwner, std::function<juce::String()> selectedText)
{
    auto* display = displayIfOpen();
    const auto window = windowOf (newOwner);

    if (display == nullptr || window == 0)
        return;

    ownerWindow = window;
    owner = &newOwner;
    textOfSelection = std::move (selectedText);

    // Taken again at each change of the selection: cheap (no answer is awaited), and it takes the
    // selection back from whoever took it meanwhile, as the user's latest selection should.
    ScopedXLock xLock;
    X11Symbols::getInstance()->xSetSelectionOwner (display, XA_PRIMARY, window, latestEventTime);
}

void PrimarySelection::withdraw (juce::Component& formerOwner)
{
    if (owner != &formerOwner)
        return;

    if (auto* display = displayIfOpen())
    {
        ScopedXLock xLock;

        if (X11Symbols::getInstance()->xGetSelectionOwner (display, XA_PRIMARY) == ownerWindow)
            X11Symbols::getInstance()->xSetSelectionOwner (display, XA_PRIMARY, None, latestEventTime);
    }

    forgetOwner();
}

void PrimarySelection::requestText (juce::Component& component, std::function<void (const juce::String&)> paste)
{
    auto* display = displayIfOpen();
    const auto window = windowOf (component);

    if (display == nullptr || window == 0)
        return;

    requestorWindow = window;
    requestor = &component;
    pasteText = std::move (paste);
    ask (atoms().utf8String);
}

void PrimarySelection::ask (Atom target)
{
    auto* display = displayIfOpen();

    ScopedXLock xLock;
    X11Symbols::getInstance()->xConvertSelection (display, XA_PRIMARY, target, propertyForTransfers (display),
                                                  requestorWindow, latestEventTime);
    X11Symbols::getInstance()->xFlush (display);
}

Atom PrimarySelection::propertyForTransfers (::Display* display)
{
    if (transferProperty == None)
        transferProperty = X11Symbols::getInstance()->xInternAtom (display, "PARCHWILLOW_SELECTION", False);

    return transferProperty;
}

bool PrimarySelection::takeEvent (const XEvent& event)
{
    switch (event.xany.type)
    {
        case keyPressEventType:
        case KeyRelease:        latestEventTime = event.xkey.time;       return false;
        case ButtonPress:
        case ButtonRelease:     latestEventTime = event.xbutton.time;    return false;
        case MotionNotify:      latestEventTime = event.xmotion.time;    return false;

        case SelectionRequest:
            if (event.xselectionrequest.selection != XA_PRIMARY || event.xselectionrequest.owner != ownerWindow)
                return false;

            answer (event.xselectionrequest);
            return true;

        case SelectionNotify:
            if (event.xselection.selection != XA_PRIMARY || event.xselection.requestor != requestorWindow)
                return false;

            receive (event.xselection);
            return true;

        case SelectionClear:
            if (event.xselectionclear.selection != XA_PRIMARY)
                return false;

            // Another application's selection now: the notes keep theirs on screen, as X's text
            // fields do, but no longer offer it.
            if (event.xselectionclear.window == ownerWindow)
                forgetOwner();

            return true;

        default:
            return false;
    }
}

void PrimarySelection::answer (const XSelectionRequestEvent& request)
{
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = None;   // refused, unless it is answered below
    reply.xselection.time = request.time;

    // Clients older than the conventions name no property: the target's name is used for it.
    const auto property = request.property != None ? request.property : request.target;
    auto* x = X11Symbols::getInstance();
    const auto& known = atoms();

    ScopedXLock xLock;

    if (owner != nullptr && textOfSelection != nullptr)
    {
        if (request.target == known.targets)
        {
            const Atom targets[] { known.targets, known.utf8String, XA_STRING };
            x->xChangeProperty (request.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*> (targets), (int) std::size (targets));
            reply.xselection.property = property;
        }
        else if (request.target == known.utf8String || request.target == XA_STRING)
        {
            const auto text = textOfSelection();
            const auto bytes = request.target == XA_STRING ? latin1Of (text)
                                                           : juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());

            if (bytes.getSize() > 0 && bytes.getSize() <= largestTextSent)
            {
                x->xChangeProperty (request.display, request.requestor, property, request.target, 8, PropModeReplace,
                                    static_cast<const unsigned char*> (bytes.getData()), (int) bytes.getSize());
                reply.xselection.property = property;
            }
        }
    }

    x->xSendEvent (request.display, request.requestor, False, NoEventMask, &reply);
    x->xFlush (request.display);
}

void PrimarySelection::receive (const XSelectionEvent& notification)
{
    const auto& known = atoms();

    // An owner that has no UTF-8 text may still have Latin-1.
    if (notification.property == None)
    {
        if (notification.target == known.utf8String)
            ask (XA_STRING);
        else
            forgetRequest();

        return;
    }

    juce::String text;

    {
        ScopedXLock xLock;
        juce::XWindowSystemUtilities::GetXProperty property (notification.display, notification.requestor,
                                                            notification.property, 0, largestTextRead / 4, true,
                                                            AnyPropertyType);

        if (property.success && property.actualFormat == 8 && property.data != nullptr)
        {
            if (property.actualType == known.utf8String)
                text = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.data), (int) property.numItems);
            else if (property.actualType == XA_STRING)
                text = textOfLatin1 (property.data, property.numItems);
        }
    }

    auto paste = std::move (pasteText);
    const auto stillThere = requestor != nullptr;
    forgetRequest();

    if (stillThere && text.isNotEmpty())
        paste (text);
}

void PrimarySelection::forget (::Window window)
{
    if (window != 0 && window == ownerWindow)
        forgetOwner();

    if (window != 0 && window == requestorWindow)
        forgetRequest();
}

void PrimarySelection::forgetOwner()
{
    ownerWindow = 0;
    owner = nullptr;
    textOfSelection = nullptr;
}

void PrimarySelection::forgetRequest()
{
    requestorWindow = 0;
    requestor = nullptr;
    pasteText = nullptr;
}
} // namespace parchwillow::x11input
