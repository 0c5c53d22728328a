#pragma once

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <string>

namespace parchwillow::test
{
    /** What every LV2 host gives a plug-in instance, and JUCE's client requires: URIDs, the options
        with the largest block the host will run, and its promise to keep blocks within it. */
    class Lv2HostFeatures
    {
    public:
        Lv2HostFeatures()
        {
            options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlockLength),
                           map (LV2_ATOM__Int), &maxBlockLength };
        }

        Lv2HostFeatures (const Lv2HostFeatures&) = delete;
        Lv2HostFeatures& operator= (const Lv2HostFeatures&) = delete;

        LV2_URID map (const char* uri)
        {
            const auto [entry, added] = urids.emplace (uri, (LV2_URID) urids.size() + 1);
            return entry->second;
        }

        /** The features to instantiate the plug-in with, ending in nullptr. */
        const LV2_Feature* const* dspFeatures() const { return features; }

        LV2_URID_Map uridMap { this, [] (LV2_URID_Map_Handle host, const char* uri)
                               {
                                   return static_cast<Lv2HostFeatures*> (host)->map (uri);
                               } };
        const LV2_Feature mapFeature { LV2_URID__map, &uridMap };
        int32_t maxBlockLength = 512;

    private:
        std::map<std::string, LV2_URID> urids;
        LV2_Options_Option options[2] {};
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options },
                          boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[4] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    };
}
