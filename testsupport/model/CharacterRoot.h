// A new character, started the way the host starts one: its class root, its
// fixed children and the built-in character schema.
#pragma once

#include <gtest/gtest.h>

#include "ModelTree.h"
#include "TestTree.h"
#include "character/Character.h"
#include "com/ComPtr.h"
#include "undo/UndoHandler.h"

#include <string>

namespace kinovane::testing {

class CharacterRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        record_ = new CCharacter();
        root_.Attach(static_cast<IUserClassRoot*>(record_));
        ASSERT_EQ(record_->InitRoot(nullptr, L"Character"), S_OK);
        ASSERT_EQ(root_->Startup(), S_OK);
        ASSERT_EQ(root_.As(&top_), S_OK);
        ASSERT_EQ(root_.As(&character_), S_OK);
    }
    void TearDown() override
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

    // Records undo from here on.
    void StartUndo()
    {
        ASSERT_EQ(CUndoHandler::Create(handler_), S_OK);
        ASSERT_TRUE(handler_->HasManager()) << "LustranoUI.dll beside the test program";
        undoHost_.Attach(new CMeshHost());
        handler_->Init(&callback_, undoHost_.Get(), top_.Get(), 50);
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
        top_->GetObjectByPath(path, found.put());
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

} // namespace kinovane::testing
