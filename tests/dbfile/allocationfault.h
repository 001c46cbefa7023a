// Allocation failure on demand, for the paths that must survive memory
// running out: after failNextAllocation the calling thread's next
// operator new fails as an exhausted heap's does.
#ifndef TRVTEST_ALLOCATIONFAULT_H
#define TRVTEST_ALLOCATIONFAULT_H

namespace trvtest {

// False where the sanitizers keep their own operators and none can fail.
bool allocationsCanFail();
void failNextAllocation();

}  // namespace trvtest

#endif
