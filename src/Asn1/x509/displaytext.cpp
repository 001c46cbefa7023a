/*
 * Limits a character string to two string types. One predicate on the tag number answers the type
 * check and both codeset checks, so the three cannot disagree.
 */
#include "displaytext.h"

namespace {

// PrintableString (19) and VisibleString (26).
bool isDisplayCodeset(unsigned long codeset)
{
    return codeset == 19 || codeset == 26;
}

}  // namespace

DisplayText::~DisplayText() {}

bool DisplayText::check_type(unsigned long tag, int cls) const
{
    // The class must match as well: tag number 19 in a class other than the object's own is
    // refused.
    return cls == get_class() && isDisplayCodeset(tag);
}

int DisplayText::check_accepted_codeset(unsigned long codeset) const
{
    return isDisplayCodeset(codeset);
}

int DisplayText::check_preferred_codeset(unsigned long codeset) const
{
    return isDisplayCodeset(codeset);
}
