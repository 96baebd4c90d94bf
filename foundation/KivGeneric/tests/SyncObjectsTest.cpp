/*
 * Covers the scoped lock on a critical section and the exception classes that wrap system faults
 * and framework exceptions. The lock tests ask from a second thread whether the section is free,
 * since the owning thread may enter it again and would see no difference. The exception tests
 * check texts, source position and error number, and who deletes a wrapped framework exception.
 */
#include "foundation/KivGeneric/SyncObjects.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "platform/framework/Exception.h"
#include "platform/framework/File.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>

using namespace VEXA::KIV::GENERIC;

namespace {

// Whether another thread obtains the section; waits for its answer with a generous limit.
bool OtherThreadGets(CriticalSection& section) {
    // The async policy forces a real second thread. A deferred task would run in the thread that
    // asks, which can enter a section it already owns, and would prove nothing. The lock is
    // released when the lambda returns, after its state has been read.
    std::future<bool> got = std::async(std::launch::async, [&] {
        SingleLock lock(&section, true);
        return lock.IsLocked();
    });
    return got.wait_for(std::chrono::seconds(60)) == std::future_status::ready && got.get();
}

TEST(SingleLock, LockUnlockAndState) {
    CriticalSection section;
    SingleLock lock(&section, true);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(lock.Unlock()) << "a second Unlock does nothing";
    // Without the second argument the constructor only binds the section; it is Lock that enters
    // it.
    SingleLock later(&section);
    EXPECT_FALSE(later.IsLocked());
    EXPECT_TRUE(later.Lock(10));
    EXPECT_TRUE(later.IsLocked());
}

TEST(SingleLock, RecursiveAndReleasedOnDestruction) {
    CriticalSection section;
    {
        SingleLock outer(&section, true);
        SingleLock inner(&section, true); // the owning thread enters again
        EXPECT_TRUE(inner.IsLocked());
        // Locking a held lock again takes nothing more that its one Unlock would leave held.
        EXPECT_TRUE(inner.Lock());
    }
    // Both locks are gone here. If one entry had been left over, another thread could not get in.
    EXPECT_TRUE(OtherThreadGets(section));
    {
        SingleLock held(&section, true);
        std::future<bool> waiting = std::async(std::launch::async, [&] {
            SingleLock lock(&section, true);
            return lock.IsLocked();
        });
        // The short timeout is the expected result: the thread must still be waiting. Unlock has
        // to come before the long wait below, because the other thread cannot finish while the
        // section is held.
        EXPECT_EQ(std::future_status::timeout, waiting.wait_for(std::chrono::milliseconds(50)))
            << "the other thread must wait while the section is held";
        held.Unlock();
        ASSERT_EQ(std::future_status::ready, waiting.wait_for(std::chrono::seconds(60)));
        EXPECT_TRUE(waiting.get());
    }
}

TEST(SEHException, NamesAndTexts) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
        {0x80000001, "EXCEPTION_GUARD_PAGE"},
        {0x80000004, "EXCEPTION_SINGLE_STEP"},
        {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
        {0x12345678, "Unknown SEH Exception"},
        {0, "Unknown SEH Exception"},
    };
    // Without exception details the text is the bare name, and codes that are not in the list
    // share one text.
    for (const auto& c : cases)
        EXPECT_EQ(c.name, CSEH_Exception::GetErrorTextSEH(c.code, nullptr));
    // A record whose address is not set adds nothing to the name; setting it appends the address.
    SEHExceptionRecord record;
    SEHExceptionPointers pointers{&record};
    EXPECT_EQ("EXCEPTION_ACCESS_VIOLATION", CSEH_Exception::GetErrorTextSEH(0xC0000005, &pointers));
    int here = 0;
    record.ExceptionAddress = &here;
    EXPECT_EQ("EXCEPTION_ACCESS_VIOLATION" +
                  platform::crt::Format(" at address %p", static_cast<const void*>(&here)),
              CSEH_Exception::GetErrorTextSEH(0xC0000005, &pointers));
    const CSEH_Exception e(0xC0000094, 7);
    EXPECT_EQ("EXCEPTION_INT_DIVIDE_BY_ZERO", e.GetErrorText());
    EXPECT_EQ("unknown location", e.GetSourceFile());
    EXPECT_EQ(0, e.GetLine());
    EXPECT_EQ(7, e.GetErrorNumber());
    EXPECT_STREQ("CSEH_Exception::EXCEPTION_INT_DIVIDE_BY_ZERO in line 0 of file unknown location",
                 e.what());
    // The fatal signals name the same kinds of fault.
    EXPECT_EQ(0xC0000005u, CSEH_Exception::CodeOfSignal(SIGSEGV, 0));
    // The second argument is the detail code that comes with the signal; it tells an integer
    // division by zero from other arithmetic faults. A signal that is no fault, such as SIGTERM,
    // gives 0.
    EXPECT_EQ(0xC0000094u, CSEH_Exception::CodeOfSignal(SIGFPE, FPE_INTDIV));
    EXPECT_EQ(0xC000001Du, CSEH_Exception::CodeOfSignal(SIGILL, ILL_ILLOPC));
    EXPECT_EQ(0u, CSEH_Exception::CodeOfSignal(SIGTERM, 0));
}

// A framework exception that knows when it is deleted.
class CountedException : public platform::framework::CException {
public:
    explicit CountedException(int& deleted) : m_Deleted(deleted) {}
    ~CountedException() override { ++m_Deleted; }

private:
    // Refers to a counter of the test, which must outlive the object, since the destructor still
    // writes to it.
    int& m_Deleted;
};

TEST(MFCException, MessagesAndDeletion) {
    // The flag asks for deletion of the wrapped exception; a null pointer is accepted all the same
    // and has its own text.
    const CMFCException none(nullptr, true, "a.cpp", 12);
    EXPECT_EQ("<MFCException: NULL>", none.GetErrorText());
    EXPECT_EQ("MFCException", none.GetKindName());
    EXPECT_EQ(-1, none.GetErrorNumber());
    EXPECT_EQ("a.cpp", none.GetSourceFile());
    EXPECT_EQ(12, none.GetLine());
    int deleted = 0;
    {
        CountedException kept(deleted);
        // The wrapped object lives on the stack, so the flag must be false: deleting it here would
        // be invalid. The count therefore reaches 1 only when the scope ends. The class supplies
        // no message, which leads to the fallback text.
        const CMFCException e(&kept, false, "b.cpp", 1);
        EXPECT_EQ("<unable to retrieve message text from MFC-Exception>", e.GetErrorText());
        EXPECT_EQ(0, deleted);
    }
    EXPECT_EQ(1, deleted);
    // With the flag set, the heap object is gone as soon as the constructor returns, so the
    // wrapper cannot go back to it for the message later.
    const CMFCException e(new CountedException(deleted), true, "c.cpp", 2);
    EXPECT_EQ(2, deleted) << "deleted when asked";
    platform::framework::CFileException file(platform::framework::CFileException::fileNotFound, 2,
                                             "C:\\x.fid");
    char expected[5000];
    // The expected text is taken from the exception itself, so the test does not depend on its
    // wording.
    ASSERT_TRUE(file.GetErrorMessage(expected, sizeof expected));
    const CMFCException wrapped(&file, false, "d.cpp", 3);
    EXPECT_EQ(expected, wrapped.GetErrorText());
    const CMFCException copy(wrapped);
    EXPECT_STREQ(wrapped.what(), copy.what());
}

} // namespace
