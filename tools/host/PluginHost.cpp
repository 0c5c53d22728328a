/*
 * Loads a plug-in bundle through JUCE's hosting classes and then exercises it as a host would:
 * describing it in text and moving its VST3 component state in and out. Saving and restoring both
 * reach past JUCE's wrapper to the raw component and hand it a stream held in memory, whose
 * contents are either collected afterwards or supplied beforehand. The state functions need an
 * instance that exposes a VST3 component, so with an LV2 instance saving gives an empty block and
 * restoring gives false. Independently of any plug-in, the X error handler can be replaced for the
 * whole process.
 */
#include "PluginHost.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <X11/Xlib.h>

namespace parchwillow::host
{
    namespace
    {
        /** The in-memory stream a host hands to the component's state calls: one that can tell its
            size (ISizeableStream) or not, and that reads all that is asked or at most a few bytes a
            call, as the host's `HostStream` says. */
        class MemoryStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
        {
        public:
            explicit MemoryStream (juce::MemoryBlock initial, HostStream kind = {})
                : data (std::move (initial)), how (kind) {}
            virtual ~MemoryStream() = default;

            Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numRead) override
            {
                // A limit of 0 leaves the request as it is. With a limit of 3, a request for 10
                // bytes delivers at most 3, so the reader has to go by the count it gets back and
                // call again.
                if (how.maxBytesPerRead > 0)
                    numBytes = juce::jmin (numBytes, how.maxBytesPerRead);

                // Limits the read to what is left: with 10 bytes held and the position at 8, a
                // request for 4 yields 2. A seek may have put the position beyond the end, which
                // makes the remainder negative; the lower bound turns that into 0.
                const auto available = juce::jlimit<juce::int64> (0, numBytes, (juce::int64) data.getSize() - position);
                if (available > 0)
                    std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) available);
                position += available;
                // The end of the data shows as a count of 0, not as an error: the result is
                // kResultOk either way.
                if (numRead != nullptr)
                    *numRead = (Steinberg::int32) available;
                return Steinberg::kResultOk;
            }

            Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numWritten) override
            {
                if (numBytes < 0)
                    return Steinberg::kInvalidArgument;
                // The block has to grow before the copy, because MemoryBlock::copyFrom drops
                // whatever falls outside it. It never shrinks here: at position 8 of 10 bytes,
                // writing 4 makes the size 12, while writing 1 leaves it at 10.
                if ((size_t) (position + numBytes) > data.getSize())
                    data.setSize ((size_t) (position + numBytes));
                data.copyFrom (buffer, (int) position, (size_t) numBytes);
                position += numBytes;
                if (numWritten != nullptr)
                    *numWritten = numBytes;
                return Steinberg::kResultOk;
            }

            Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
            {
                // Any mode other than set or current counts from the end: with 10 bytes, an offset
                // of -4 from the end gives 6. A target before the start is refused and the
                // position stays put, while one past the end is accepted.
                const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (juce::int64) data.getSize();
                if (base + pos < 0)
                    return Steinberg::kInvalidArgument;
                position = base + pos;
                if (result != nullptr)
                    *result = position;
                return Steinberg::kResultOk;
            }

            Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
            {
                if (pos == nullptr)
                    return Steinberg::kInvalidArgument;
                *pos = position;
                return Steinberg::kResultOk;
            }

            Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
            {
                size = (Steinberg::int64) data.getSize();
                return Steinberg::kResultOk;
            }

            Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override
            {
                if (size < 0)
                    return Steinberg::kInvalidArgument;
                // Added space is filled with zeros. The position is left alone, so after shrinking
                // it can lie past the end, where reads return nothing.
                data.setSize ((size_t) size, true);
                return Steinberg::kResultOk;
            }

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override
            {
                // Both base interfaces derive from FUnknown, so a plain cast to it would be
                // ambiguous. Answering through the IBStream side gives the object one consistent
                // identity.
                if (Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::IBStream::iid)
                    || Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::FUnknown::iid))
                {
                    addRef();
                    *obj = static_cast<Steinberg::IBStream*> (this);
                    return Steinberg::kResultOk;
                }
                // The class implements ISizeableStream in every case, but a component learns of it
                // only here, so this flag alone decides whether the stream seems able to tell its
                // size.
                if (how.sizeable && Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::ISizeableStream::iid))
                {
                    addRef();
                    *obj = static_cast<Steinberg::ISizeableStream*> (this);
                    return Steinberg::kResultOk;
                }
                *obj = nullptr;
                return Steinberg::kNoInterface;
            }

            // Lives on the stack of the call that uses it: reference counting is not needed.
            Steinberg::uint32 PLUGIN_API addRef() override  { return 1; }
            Steinberg::uint32 PLUGIN_API release() override { return 1; }

            juce::MemoryBlock data;
            // Never negative, since seek refuses such targets, but it may exceed the size of the
            // data.
            juce::int64 position = 0;
            HostStream how;
        };

        // Gets the raw VST3 component by way of JUCE's extension visitor. The pointer stays null
        // if the plug-in does not present itself as a VST3 client, so callers check it. No
        // reference is added here, so use it only while the plug-in instance is alive.
        Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
        {
            struct Visitor final : juce::ExtensionsVisitor
            {
                void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
                Steinberg::Vst::IComponent* component = nullptr;
            } visitor;

            plugin.getExtensions (visitor);
            return visitor.component;
        }
    }

    juce::MemoryBlock getComponentState (juce::AudioPluginInstance& plugin, juce::MemoryBlock streamContents)
    {
        auto* component = componentOf (plugin);
        if (component == nullptr)
            return {};

        MemoryStream stream (std::move (streamContents));
        // A new stream starts at position 0, where the component would overwrite the given
        // contents. From the end, 5 bytes of contents followed by 20 bytes of state come back as
        // 25, with the state starting at offset 5.
        stream.seek (0, Steinberg::IBStream::kIBSeekEnd, nullptr);
        // A failed save gives the same empty block as a missing component, without the initial
        // contents.
        if (component->getState (&stream) != Steinberg::kResultOk)
            return {};

        return stream.data;
    }

    bool setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state, HostStream kind)
    {
        auto* component = componentOf (plugin);
        if (component == nullptr)
            return false;

        // The stream works on its own copy of the state and starts at its first byte, so the
        // caller's block stays unchanged.
        MemoryStream stream (state, kind);
        return component->setState (&stream) == Steinberg::kResultOk;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle,
                                                           juce::String& error,
                                                           double sampleRate,
                                                           int blockSize)
    {
        // An LV2 host finds the plug-in by its bundle folder (JUCE's LV2 hosting loads the bundle
        // into its plug-in world first); a VST3 host by its bundle too.
        std::unique_ptr<juce::AudioPluginFormat> format;
        // Every extension other than lv2 is handed to the VST3 format.
        if (bundle.hasFileExtension ("lv2"))
            format = std::make_unique<juce::LV2PluginFormat>();
        else
            format = std::make_unique<juce::VST3PluginFormat>();

        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, bundle.getFullPathName());

        // Creation is not attempted without a description, so the message has to be set here;
        // later failures are reported by the format through the same string.
        if (types.isEmpty())
        {
            error = "no " + format->getName() + " plug-in found in " + bundle.getFullPathName();
            return {};
        }

        auto instance = format->createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);

        // On failure the null instance is passed on to the caller, with nothing to prepare.
        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);

        return instance;
    }

    static juce::String describeBuses (juce::AudioPluginInstance& plugin, bool isInput)
    {
        juce::String text;

        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        {
            auto* bus = plugin.getBus (isInput, i);
            text << "  " << (isInput ? "input " : "output ") << i << " \"" << bus->getName() << "\": "
                 << bus->getCurrentLayout().getDescription() << " (" << bus->getNumberOfChannels()
                 << " channels)" << (bus->isEnabled() ? "" : ", disabled") << "\n";
        }

        return text;
    }

    juce::String describe (juce::AudioPluginInstance& plugin)
    {
        const auto info = plugin.getPluginDescription();

        juce::String text;
        text << info.name << " by " << info.manufacturerName << ", version " << info.version
             << " (" << info.pluginFormatName << ", category \"" << info.category << "\")\n";

        text << "Buses:\n" << describeBuses (plugin, true) << describeBuses (plugin, false);
        text << "  MIDI in: " << (plugin.acceptsMidi() ? "yes" : "no")
             << ", MIDI out: " << (plugin.producesMidi() ? "yes" : "no") << "\n";

        const auto& parameters = plugin.getParameters();
        text << "Parameters (" << parameters.size() << "):\n";

        for (auto* parameter : parameters)
        {
            // The ID belongs to JUCE's hosted parameter class, not to the base class in this list,
            // hence the cast; a parameter of another kind is shown with "?".
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            text << "  " << parameter->getParameterIndex() << "  " << info.pluginFormatName << " ID "
                 << (hosted != nullptr ? hosted->getParameterID() : juce::String ("?"))
                 << "  \"" << parameter->getName (64) << "\" = " << parameter->getCurrentValueAsText()
                 << "  (normalised " << juce::String (parameter->getValue(), 4) << ")\n";
        }

        text << "Latency " << plugin.getLatencySamples() << " samples, tail "
             << plugin.getTailLengthSeconds() << " s, double precision: "
             << (plugin.supportsDoublePrecisionProcessing() ? "yes" : "no") << "\n";
        return text;
    }

    void installTolerantXErrorHandler()
    {
        // Xlib ignores the handler's return value; returning at all is what lets the process carry
        // on. The handler is global to the process and replaces the one set before.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
}
