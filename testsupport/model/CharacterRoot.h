// A new character, started the way the host starts one: its class root, its
// fixed children and the built-in character schema; undo on request.
#pragma once

#include <gtest/gtest.h>

#include "ModelTree.h"
#include "TestTree.h"
#include "character/Character.h"
#include "com/ComPtr.h"
#include "ProgramServicesSetup.h"
#include "undo/UndoHandler.h"

#include <string>

namespace kinovane::testing {

// A started character that a test owns; several may live side by side.
class StartedCharacter {
public:
    StartedCharacter()
    {
        record_ = new CCharacter();
        root_.Attach(static_cast<IUserClassRoot*>(record_));
        EXPECT_EQ(record_->InitRoot(nullptr, L"Character"), S_OK);
        EXPECT_EQ(root_->Startup(), S_OK);
        EXPECT_EQ(root_.As(&top_), S_OK);
        EXPECT_EQ(root_.As(&character_), S_OK);
    }
    ~StartedCharacter()
    {
        if (handler_) {
            handler_->Clear();
            root_->SetUndoEventHandler(nullptr);
            handler_ = nullptr;
        }
        character_ = nullptr;
        top_ = nullptr;
        root_->Shutdown();
    }
    StartedCharacter(const StartedCharacter&) = delete;
    StartedCharacter& operator=(const StartedCharacter&) = delete;

    // Records undo from here on, keeping the last `history` steps.
    void StartUndo(LONG history = 50)
    {
        ASSERT_EQ(CUndoHandler::Create(ComponentUndoManagers(), handler_), S_OK);
        ASSERT_TRUE(handler_->HasManager()) << "LustranoUI.dll beside the test program";
        undoHost_.Attach(new CMeshHost());
        handler_->Init(&callback_, undoHost_.Get(), top_.Get(), history);
        ASSERT_EQ(root_->SetUndoEventHandler(handler_.Get()), S_OK);
    }

    std::wstring LastUndo()
    {
        BSTR text = nullptr;
        handler_->GetLastUndoDescription(&text);
        std::wstring result = text ? text : L"";
        SysFreeString(text);
        return result;
    }

    ComPtr<IUserObject> At(const wchar_t* path)
    {
        ComPtr<IUserObject> found;
        EXPECT_EQ(top_->GetObjectByPath(path, found.put()), S_OK) << "no " << NameOf(top_.Get()) << " " << path;
        return found;
    }

    CCharacter* record_ = nullptr;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_;
    ComPtr<ICharacter> character_;
    ComPtr<CUndoHandler> handler_;
    ComPtr<CMeshHost> undoHost_;
    CQuietUndoCallback callback_;
};

class CharacterRoot : public ::testing::Test, public StartedCharacter {
protected:
    void SetUp() override { ASSERT_TRUE(top_ && character_) << "the character did not start"; }
};

} // namespace kinovane::testing
