#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <stdexcept>

namespace parchwillow::test
{
    /** The first child of `parent` of the given type (that `matches`, if given); throws if there is none. */
    template <typename Type>
    Type& child (juce::Component& parent, std::function<bool (Type&)> matches = [] (Type&) { return true; })
    {
        for (auto* c : parent.getChildren())
            if (auto* typed = dynamic_cast<Type*> (c); typed != nullptr && matches (*typed))
                return *typed;

        throw std::runtime_error ("no such child");
    }
}
