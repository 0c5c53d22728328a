// libFuzzer target: arbitrary bytes as the component state a VST3 host hands back from its project,
// through JUCE's VST3 client as a host calls it (IComponent::setState on a stream), so that the
// client's own reading of its trailer (the bypass switch after the plug-in's state) is fuzzed with
// the plug-in's. Whatever comes in, the restore must not crash, hang or allocate wildly, and the
// state saved afterwards must be stable: restoring it into a second component and saving again gives
// the same bytes.
//
// The client is compiled into this executable (tests/fuzz/CMakeLists.txt); its factory is called as
// a host calls the module's.

#include "FuzzCheck.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/common/memorystream.h"

#include <cstdint>
#include <vector>

using namespace Steinberg;

extern "C" IPluginFactory* PLUGIN_API GetPluginFactory();
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    void check (bool condition, const char* what) { parchwillow::test::fuzzCheck (condition, "VST3 state fuzzer", what); }

    /** A processing component, created and initialised as a host does when it opens a project. */
    Vst::IComponent* makeComponent()
    {
        auto* factory = GetPluginFactory();
        check (factory != nullptr, "no factory");

        PClassInfo info {};
        check (factory->getClassInfo (0, &info) == kResultOk, "no component class");

        Vst::IComponent* component = nullptr;
        check (factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) == kResultOk
                   && component != nullptr,
               "the component could not be created");
        check (component->initialize (nullptr) == kResultOk, "the component could not be initialised");
        factory->release();
        return component;
    }

    std::vector<char> save (Vst::IComponent& component)
    {
        auto* stream = new MemoryStream();
        check (component.getState (stream) == kResultOk, "getState failed");
        std::vector<char> bytes (stream->getData(), stream->getData() + stream->getSize());
        stream->release();
        return bytes;
    }

    void restore (Vst::IComponent& component, const void* data, size_t size)
    {
        auto* stream = new MemoryStream (const_cast<void*> (data), static_cast<TSize> (size));
        component.setState (stream);
        stream->release();
    }

    void release (Vst::IComponent* component)
    {
        component->terminate();
        component->release();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Fresh components for each input, as for a project opened anew: a restore whose tree is refused
    // keeps the parameters a component had, so one kept from an earlier input would save what that
    // input left.
    auto* first = makeComponent();
    restore (*first, data, size);
    const auto firstSave = save (*first);
    release (first);

    auto* second = makeComponent();
    restore (*second, firstSave.data(), firstSave.size());
    const auto secondSave = save (*second);
    release (second);

    check (firstSave == secondSave, "the saved bytes changed on the second round trip");
    return 0;
}
