#pragma once

// The processing component and its edit controller, made from the module's factory and connected as a
// host connects them, with the SDK's own host classes.

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace parchwillow::test
{
    using namespace Steinberg;

    /** Objects that live on the test's stack: the plug-in may hold them only during a call. */
    template <typename Interface>
    struct NotCounted : Interface
    {
        tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    /** One parameter's changes in a block: a single point at its start. */
    struct OnePoint : NotCounted<Vst::IParamValueQueue>
    {
        OnePoint (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }

        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
        {
            if (index != 0)
                return kResultFalse;
            sampleOffset = 0;
            v = value;
            return kResultTrue;
        }

        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        Vst::ParamID id;
        Vst::ParamValue value;
    };

    struct Changes : NotCounted<Vst::IParameterChanges>
    {
        int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

        std::vector<OnePoint> queues;
    };

    /** A component and its controller, initialised with a host application and connected both ways. */
    class ConnectedPlugin : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE (module.factory, nullptr) << dlerror();

            PClassInfo info {};
            ASSERT_EQ (module.factory->getClassInfo (0, &info), kResultOk);
            ASSERT_EQ (module.factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component), kResultOk);
            ASSERT_EQ (component->initialize (&host), kResultOk);

            TUID controllerId;
            ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
            ASSERT_EQ (module.factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller), kResultOk);
            ASSERT_EQ (controller->initialize (&host), kResultOk);

            componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
            controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);
            ASSERT_TRUE (componentConnection && controllerConnection);
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);

            processor = FUnknownPtr<Vst::IAudioProcessor> (component);
            ASSERT_TRUE (processor);
        }

        void TearDown() override
        {
            if (componentConnection && controllerConnection)
            {
                componentConnection->disconnect (controllerConnection);
                controllerConnection->disconnect (componentConnection);
            }

            componentConnection = nullptr;
            controllerConnection = nullptr;
            processor = nullptr;

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        /** The ID of the parameter with this title, as the controller lists it. */
        std::optional<Vst::ParamID> idOf (const std::u16string& title) const
        {
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                if (controller->getParameterInfo (i, info) == kResultOk
                    && std::u16string (reinterpret_cast<const char16_t*> (info.title)) == title)
                    return info.id;
            }
            return std::nullopt;
        }

        /** One block of silence through process(), with these parameter changes. */
        void process (Changes& changes)
        {
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 64, 48000.0 };
            ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
            ASSERT_EQ (component->setActive (true), kResultOk);
            processor->setProcessing (true);

            std::vector<float> left (64), right (64), outLeft (64), outRight (64);
            float* in[] { left.data(), right.data() };
            float* out[] { outLeft.data(), outRight.data() };
            Vst::AudioBusBuffers input {}, output {};
            input.numChannels = output.numChannels = 2;
            input.channelBuffers32 = in;
            output.channelBuffers32 = out;

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = 64;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &input;
            data.outputs = &output;
            data.inputParameterChanges = &changes;

            EXPECT_EQ (processor->process (data), kResultOk);

            processor->setProcessing (false);
            component->setActive (false);
        }

        /** The component's state, as a host saves it into its project. */
        std::string savedState()
        {
            IPtr<MemoryStream> stream = owned (new MemoryStream());
            EXPECT_EQ (component->getState (stream), kResultOk);
            return { stream->getData(), (size_t) stream->getSize() };
        }

        Vst3Module module;
        Vst::HostApplication host;   // not reference counted: it lives as long as the test
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
        IPtr<Vst::IAudioProcessor> processor;
    };
}
