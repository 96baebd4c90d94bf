#pragma once
// Small object classes built the way the model's classes are: a leaf with a value, a
// composite collection that wires its elements, and a window-like listener that is not
// reference counted. Every test event lands in one journal, so that tests compare whole
// firing sequences.

#include "analysis/objects/Containers.h"
#include "analysis/objects/Events.h"
#include "analysis/objects/PELTException.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelt_test {

using namespace VEXA::PELT;

struct Journal {
    std::vector<std::string> lines;
    static Journal& Get() {
        static Journal j;
        return j;
    }
    static void Add(std::string line) { Get().lines.push_back(std::move(line)); }
    static std::vector<std::string> Take() { return std::exchange(Get().lines, {}); }
};

// Names the objects of a test, so that journal lines say which object reported.
std::string NameOf(const IObject* object);

class ILeaf : public IObject {
public:
    virtual int GetValue() const = 0;
    virtual void SetValue(int value) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual const std::string& GetName() const = 0;
};

class CLeaf : public CPELT,
              public CModifiedFlagHandler,
              public ILeaf,
              public ICreationCounter,
              public IModified,
              public IEvent,
              public IModifiedEventHandler {
public:
    static CPELTPtr<ILeaf> Create(const std::string& name, int value = 0);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    PELT_FORWARD_RESET_MODIFIED

    int GetValue() const override { return m_Value; }
    void SetValue(int value) override {
        m_Value = value;
        SetModifiedFlag(true);
    }
    void SetName(const std::string& name) override { m_Name = name; }
    const std::string& GetName() const override { return m_Name; }
    uint32_t GetCreationID() const override { return m_ID.Get(); }

    ~CLeaf() override;
    static int s_Alive;

protected:
    CLeaf(const std::string& name, int value);
    CLeaf(const CLeaf& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<ILeaf*>(this));
    }

private:
    std::string m_Name;
    int m_Value;
    CCreationID<CLeaf> m_ID;
};

// A composite collection of objects (leaves or other nodes), wired as the model's
// collections are: its elements' modified events reach it through its callback.
class INode : public IVector<CPELTPtr<IObject>> {
public:
    virtual const std::string& GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;
};

class CNode : public CPELT,
              public CModifiedFlagHandler,
              public CObjectVector<INode>,
              public IModified,
              public IEvent,
              public IModifiedEventHandler {
    using Base = CObjectVector<INode>;

public:
    static CPELTPtr<INode> Create(const std::string& name);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER

    // Children first, then the node itself.
    void ResetModified() override;

    void SetItem(uint32_t index, const CPELTPtr<IObject>& item) override;
    void Add(const CPELTPtr<IObject>& item) override;
    void InsertAt(uint32_t index, const CPELTPtr<IObject>& item) override;
    void RemoveAt(uint32_t index) override;
    void RemoveAll() override;

    const std::string& GetName() const override { return m_Name; }
    void SetName(const std::string& name) override { m_Name = name; }

    ~CNode() override;
    static int s_Alive;

protected:
    explicit CNode(const std::string& name);
    CNode(const CNode& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<INode*>(this));
    }
    void OnVectorModified() override { SetModifiedFlag(true); }

private:
    std::string m_Name;
};

// A window-like listener: not reference counted, it removes itself from its sources
// before it goes. It journals what it hears and can run an action inside a callback.
class CListener : public CEventHandler, public IModifiedEventHandler {
public:
    explicit CListener(std::string name) : m_Name(std::move(name)) {}
    ~CListener() override;

    CPELTPtr<IObject> Clone() const override { return nullptr; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }

    void OnModified(const CPELTPtr<IObject>& object) override;
    void OnModifiedChanged(const CPELTPtr<IObject>& object) override;

    void Listen(const CPELTPtr<IObject>& source);
    void StopListening(const CPELTPtr<IObject>& source);

    // Runs once, inside the next callback.
    std::function<void()> onNextCall;
    int calls = 0;

private:
    void Called();
    std::string m_Name;
    std::vector<IEvent*> m_Sources;
};

// A handler of some other event only: registered, it must receive no modified events.
class CForeignHandler : public CEventHandler, public IEventHandler {
public:
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
};

// Catches the heap exception a call throws; the caller owns the result.
template <class F> CPELTException* Caught(F&& f) {
    try {
        f();
    } catch (CPELTException* e) {
        return e;
    }
    return nullptr;
}

// The code the call threw (the exception deleted), or 0 when it threw nothing.
template <class F> uint32_t ThrownCode(F&& f) {
    CPELTException* e = Caught(std::forward<F>(f));
    if (!e)
        return 0;
    uint32_t code = static_cast<uint32_t>(e->GetCode());
    e->Delete();
    return code;
}

} // namespace pelt_test
