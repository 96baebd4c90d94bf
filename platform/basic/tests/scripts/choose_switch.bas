' Choose, Switch and IIf (every argument evaluated), CallByName, and the type names of
' typed arrays.
Dim calls As Integer

Function Counted(v)
    calls = calls + 1
    Counted = v
End Function

Sub Main()
    Dim i As Integer
    For i = 0 To 4
        Debug.Print i; Choose(i, "one", "two", "three"); IsNull(Choose(i, "one", "two", "three"))
    Next
    For i = 1 To 4
        Debug.Print Switch(i = 1, "first", i < 3, "small", i = 3, "three")
    Next
    calls = 0
    Debug.Print IIf(True, Counted("yes"), Counted("no")); calls
    calls = 0
    Debug.Print Choose(1, Counted(1), Counted(2), Counted(3)); calls
    Dim c As New Collection
    CallByName c, "Add", vbMethod, "x", "k"
    Debug.Print CallByName(c, "Count", vbGet); CallByName(c, "Item", vbGet, "k")
    Dim d() As Double, l(1 To 3) As Long, s(2) As String, v(1), b() As Boolean, o(1) As Object
    Debug.Print TypeName(d); " "; TypeName(l); " "; TypeName(s); " "; TypeName(v); " "; TypeName(b); " "; TypeName(o)
    Debug.Print VarType(d); VarType(l); VarType(s); VarType(v); VarType(c)
    Debug.Print TypeName(l(2)); l(2); "["; s(1); "]"; TypeName(s(1)); o(0) Is Nothing
    On Error Resume Next
    Debug.Print Switch(True)
    Debug.Print "odd switch"; Err.Number
End Sub
