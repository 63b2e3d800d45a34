// ScriptLanguage.h - what the script editor asks a script language object
// (a child of "./Schema/ScriptLanguages" of the user-interface root). The
// editor speaks to the language only through these schema methods, called
// with IUserObject::InvokeMethod; a language declares them on its class with
// the parameters and results below (the schema text at the end) and answers
// them as listener of the method calls.
//
// "script" is always the edited object (an object reference); texts are
// BSTRs, indices and flags 32-bit integers, indices count characters.
#pragma once

// xml: the syntax (comments, strings, keywords, appkeywords, accessors,
// types, highlights).
inline constexpr const wchar_t* kLanguageGetSyntax = L"GetSyntax";
// (script) -> text shown above the code.
inline constexpr const wchar_t* kLanguageGetDeclaration = L"GetDeclaration";
// (script, text, index, expression, type) -> xml of the members or parameters.
inline constexpr const wchar_t* kLanguageGetMemberList = L"GetMemberList";
// (script, line, column, flags) -> the expression that ends there.
inline constexpr const wchar_t* kLanguageGetExpressionString = L"GetExpressionString";
// (script, text, index, expression) -> xml with type, name and desc.
inline constexpr const wchar_t* kLanguageGetExpressionInfo = L"GetExpressionInfo";
// (script, line up to the caret, column) -> the parameter the caret is in.
inline constexpr const wchar_t* kLanguageGetParameterIndex = L"GetParameterIndex";
// (script, line up to the caret, column) -> the column of the open call, -1 none.
inline constexpr const wchar_t* kLanguageGetParameterListStart = L"GetParameterListStart";
// (script, line up to the caret, column) -> the column of the accessor before it.
inline constexpr const wchar_t* kLanguageGetPreviousAccessor = L"GetPreviousAccessor";
// (script, text, index, closeTag) -> (startIndex, tagLength) of the block's opening.
inline constexpr const wchar_t* kLanguageFindBlockOpen = L"FindBlockOpen";

// The methods as schema text, for the class of a language.
inline constexpr const wchar_t* kScriptLanguageMethods = LR"(
      <Method name="GetSyntax"><ReturnValue name="xml" DataType="datatype:Text"/></Method>
      <Method name="GetDeclaration">
        <Parameter name="script" DataType="datatype:InstanceRef"/>
        <ReturnValue name="text" DataType="datatype:Text"/>
      </Method>
      <Method name="GetMemberList">
        <Parameter name="script" DataType="datatype:InstanceRef"/>
        <Parameter name="text" DataType="datatype:Text"/>
        <Parameter name="index" DataType="datatype:Long"/>
        <Parameter name="expression" DataType="datatype:Text"/>
        <Parameter name="type" DataType="datatype:Long"/>
        <ReturnValue name="xml" DataType="datatype:Text"/>
      </Method>
      <Method name="GetExpressionString">
        <Parameter name="script" DataType="datatype:InstanceRef"/>
        <Parameter name="text" DataType="datatype:Text"/>
        <Parameter name="index" DataType="datatype:Long"/>
        <Parameter name="flags" DataType="datatype:Long"/>
        <ReturnValue name="expression" DataType="datatype:Text"/>
      </Method>
      <Method name="GetExpressionInfo">
        <Parameter name="script" DataType="datatype:InstanceRef"/>
        <Parameter name="text" DataType="datatype:Text"/>
        <Parameter name="index" DataType="datatype:Long"/>
        <Parameter name="expression" DataType="datatype:Text"/>
        <ReturnValue name="xml" DataType="datatype:Text"/>
      </Method>
      <Method name="GetParameterIndex">
        <Parameter name="script" DataType="datatype:InstanceRef"/>
        <Parameter name="text" DataType="datatype:Text"/>
        <Parameter name="index" DataType="datatype:Long"/>
        <ReturnValue name="param" DataType="datatype:Long"/>
      </Method>
      <Method name="GetParameterListStart">
        <Parameter name="script" DataType="datatype:InstanceRef"/>
        <Parameter name="text" DataType="datatype:Text"/>
        <Parameter name="index" DataType="datatype:Long"/>
        <ReturnValue name="startIndex" DataType="datatype:Long"/>
      </Method>
      <Method name="GetPreviousAccessor">
        <Parameter name="script" DataType="datatype:InstanceRef"/>
        <Parameter name="text" DataType="datatype:Text"/>
        <Parameter name="index" DataType="datatype:Long"/>
        <ReturnValue name="startIndex" DataType="datatype:Long"/>
      </Method>
      <Method name="FindBlockOpen">
        <Parameter name="script" DataType="datatype:InstanceRef"/>
        <Parameter name="text" DataType="datatype:Text"/>
        <Parameter name="index" DataType="datatype:Long"/>
        <Parameter name="closeTag" DataType="datatype:Text"/>
        <ReturnValue name="startIndex" DataType="datatype:Long"/>
        <ReturnValue name="tagLength" DataType="datatype:Long"/>
      </Method>
)";
