// A token plug-in made of fakes, reached the way the composite reaches a
// real one: the registry's test plug-in for "trvpkcs11" hands out a fake
// PKCS #11 manager, whose slot managers hand out toy providers.
//
// The library name of the connect info says what the fakes do:
//   "answer:<tag>"    a provider that answers SHA-1 digests, and MD5 with RSA
//                     signatures for keys in FORMAT_PKCS11 only;
//   "decline:<tag>"   a provider that answers nothing;
//   "throw:<tag>"     a provider whose makers raise 572005;
//   "other:<tag>"     a provider that answers no digest and raises 577004
//                     for every FORMAT_PKCS11 key (the keys of another token);
//   "fail-connect", "fail-slot", "fail-login", "fail-factory"
//                     the step of that name raises.
// Every result object names its provider's tag; a duplicated provider's
// tag gains a "'".
#ifndef TOKENFAKES_H
#define TOKENFAKES_H

#include "trvkryalgorithmfactory.h"

#include <string>
#include <vector>

namespace tokenfake {

// What the fakes saw, in order ("connect <name>", "slot <id> <type>",
// "login <pin>", "factory"), and how many managers and slot managers live.
struct Journal
{
    std::vector<std::string> events;
    int liveManagers = 0;
    int liveSlotManagers = 0;
};

Journal& journal();

// Registers the test plug-in under "trvpkcs11" (once) and points its
// factory at the fakes; clears the journal.
void install();

// The tag of the provider that made an algorithm object of the fakes, or
// "" for any other object.
std::string tagOf(const TRVKRYAlgorithm& algorithm);

// A key the software provider declines and the toy token takes.
TRVKRYKey tokenKey();

} // namespace tokenfake

#endif
