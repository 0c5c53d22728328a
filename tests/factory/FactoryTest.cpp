// Reads the built module's VST3 factory the way a host scanner does: dlopen the module, call its
// entry points, and ask the factory for its information, its classes and the compatibility JSON.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/iplugincompatibility.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/common/memorystream.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>

using namespace Steinberg;
using parchwillow::test::Vst3Module;

namespace
{
    // Turns the 16 bytes of a class ID into text such as "AB CD EF 01 ...", so that two IDs
    // compare by content and a mismatch prints readably; comparing the TUID arrays directly would
    // compare their addresses.
    std::string hexOf (const TUID id)
    {
        std::string text;
        // Room for the longest piece: a space, two hex digits and the terminating zero.
        char byte[4];
        for (int i = 0; i < 16; ++i)
        {
            // Without the cast, a byte such as 0xAB could be a negative char and widen to FFFFFFAB
            // instead of printing as AB.
            std::snprintf (byte, sizeof (byte), i == 0 ? "%02X" : " %02X", static_cast<unsigned char> (id[i]));
            text += byte;
        }
        return text;
    }

    // GoogleTest builds a new fixture for each test, so each one has its own Vst3Module object.
    class FactoryTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure here keeps the test body from running, which is why the tests use
            // module.factory without checking it again.
            ASSERT_NE (module.handle, nullptr) << dlerror();
            ASSERT_NE (module.factory, nullptr) << "ModuleEntry or GetPluginFactory failed";
        }

        Vst3Module module;
    };
}

TEST_F (FactoryTest, FactoryInfoNamesTheVendorWithUnicodeFlag)
{
    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Kelmiro");
    EXPECT_STREQ (info.url, "https://kelmiro.example");
    EXPECT_STREQ (info.email, "");
    // Compared as a whole, so an additional flag fails the test too.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (FactoryTest, ThreeClassesInOrderWithTheirIdentity)
{
    struct Expected { const char* category; const char* subCategories; std::array<unsigned char, 16> cid; };
    const Expected expected[] {
        { "Audio Module Class",         "Fx", { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'M', 'a', 'n', 'u', 'Q', 'v', 't', 'k' } },
        { "Component Controller Class", "Fx", { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'M', 'a', 'n', 'u', 'Q', 'v', 't', 'k' } },
        { "Plugin Compatibility Class", "",   { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 'M', 'a', 'n', 'u', 'Q', 'v', 't', 'k' } },
    };

    // The successful query hands over a reference, which the smart pointer releases when the test
    // ends.
    IPtr<IPluginFactory2> factory2;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);
    // Fatal on a mismatch, because the loop below asks for indices 0 to 2. The order matters
    // beyond this test: others here pick classes by index, 0 for the component and 2 for
    // compatibility.
    ASSERT_EQ (module.factory->countClasses(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);

        TUID expectedId;
        std::memcpy (expectedId, expected[i].cid.data(), 16);
        EXPECT_EQ (hexOf (info.cid), hexOf (expectedId));
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.subCategories, expected[i].subCategories);
        EXPECT_STREQ (info.name, "Parchwillow");
        EXPECT_STREQ (info.vendor, "Kelmiro");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    }
}

TEST_F (FactoryTest, CompatibilityClassDeclaresNoEarlierClasses)
{
    PClassInfo info {};
    ASSERT_EQ (module.factory->getClassInfo (2, &info), kResultOk);

    IPluginCompatibility* compatibility = nullptr;
    ASSERT_EQ (module.factory->createInstance (info.cid, IPluginCompatibility::iid,
                                               reinterpret_cast<void**> (&compatibility)), kResultOk);
    ASSERT_NE (compatibility, nullptr);

    // Reference counted and created with one reference, so it lives on the heap and the release()
    // below frees it.
    auto* stream = new MemoryStream();
    EXPECT_EQ (compatibility->getCompatibilityJSON (stream), kResultOk);
    // The length is passed explicitly because the stream's bytes need not end in a zero.
    const std::string json (stream->getData(), static_cast<size_t> (stream->getSize()));
    EXPECT_EQ (json, "[]");

    stream->release();
    compatibility->release();
}

TEST_F (FactoryTest, InstancesCreatedAndDestroyedFromTwoThreadsAtOnce)
{
    // As a scanning host does: throw-away instances of the processing component on worker threads.
    PClassInfo info {};
    ASSERT_EQ (module.factory->getClassInfo (0, &info), kResultOk);

    // Atomic because both threads increment them.
    std::atomic<int> created { 0 }, failed { 0 };
    // Both threads run this one lambda and share the factory and info, which they only read.
    // Failures are counted, since a fatal assertion here would merely return from the lambda.
    auto scan = [&]
    {
        for (int i = 0; i < 100; ++i)
        {
            Vst::IComponent* component = nullptr;
            if (module.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk
                || component == nullptr)
            {
                ++failed;
                continue;
            }

            // terminate() is paired only with a successful initialize(). The release below happens
            // either way, and created counts the instance whatever initialize() returned.
            if (component->initialize (nullptr) == kResultOk)
                component->terminate();

            component->release();
            ++created;
        }
    };

    std::thread first (scan), second (scan);
    // Both joins must come before the counters are read, and before the locals captured by
    // reference go out of scope.
    first.join();
    second.join();

    // Two threads of 100 rounds each.
    EXPECT_EQ (created.load(), 200);
    EXPECT_EQ (failed.load(), 0);
}
