// libFuzzer target: arbitrary text as the state string an LV2 host hands back from its session, through
// JUCE's LV2 client as a host calls it (the state interface's restore, with the string the client
// stores its state in), so that the client's decoding of that string is fuzzed with the plug-in's
// restore. The first byte chooses what the rest is: the state bytes, encoded as the client encodes
// them (so the seeds' states reach the plug-in), or the string itself (a damaged session). Whatever
// comes in, the restore must not crash, hang or allocate wildly, and the state saved afterwards must
// be stable: restoring it into a second instance and saving again gives the same string.
//
// The client is compiled into this executable (tests/fuzz/CMakeLists.txt); its descriptor is called
// as a host calls the bundle's.

#include "FuzzCheck.h"
#include "Lv2HostFeatures.h"

#include <juce_core/juce_core.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <cstring>
#include <string>

extern "C" const LV2_Descriptor* lv2_descriptor (uint32_t index);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    void check (bool condition, const char* what) { parchwillow::test::fuzzCheck (condition, "LV2 state fuzzer", what); }

    /** One plug-in instance, made as a host makes it when it opens a session, and its state calls. */
    class Instance
    {
    public:
        Instance()
        {
            descriptor = lv2_descriptor (0);
            check (descriptor != nullptr, "no descriptor");
            handle = descriptor->instantiate (descriptor, 48000.0, "/nonexistent/Parchwillow.lv2/", lv2.dspFeatures());
            check (handle != nullptr, "the plug-in could not be instantiated");
            state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
            check (state != nullptr, "no state interface");
        }

        ~Instance() { descriptor->cleanup (handle); }

        /** Restores a state string, as a host hands back the one property the client stores. */
        void restore (const std::string& text)
        {
            restoring = &text;
            state->restore (handle, [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
                            {
                                auto& self = *static_cast<Instance*> (h);
                                if (key != self.lv2.map (JucePlugin_LV2URI ":StateString"))
                                    return nullptr;
                                *size = self.restoring->size() + 1;   // with its terminating zero, as hosts store strings
                                *type = self.lv2.map (LV2_ATOM__String);
                                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                                return self.restoring->c_str();
                            }, this, 0, nullptr);
        }

        /** The state string the client stores, without its terminating zero. */
        std::string save()
        {
            saved.clear();
            const auto status = state->save (handle, [] (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t type, uint32_t)
                                             {
                                                 auto& self = *static_cast<Instance*> (h);
                                                 check (type == self.lv2.map (LV2_ATOM__String), "the state is not a string");
                                                 self.saved.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                                                 return LV2_STATE_SUCCESS;
                                             }, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
            check (status == LV2_STATE_SUCCESS, "save failed");
            return saved;
        }

    private:
        parchwillow::test::Lv2HostFeatures lv2;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
        const LV2_State_Interface* state = nullptr;
        const std::string* restoring = nullptr;
        std::string saved;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto* rest = reinterpret_cast<const char*> (data + 1);
    const auto restSize = size - 1;
    const auto text = (data[0] & 1) == 0 ? juce::MemoryBlock (rest, restSize).toBase64Encoding().toStdString()
                                         : std::string (rest, restSize);

    // Fresh instances for each input, as for a session opened anew (see the VST3 state fuzzer).
    std::string firstSave, secondSave;
    {
        Instance first;
        first.restore (text);
        firstSave = first.save();
    }
    {
        Instance second;
        second.restore (firstSave);
        secondSave = second.save();
    }

    check (firstSave == secondSave, "the saved string changed on the second round trip");
    return 0;
}
