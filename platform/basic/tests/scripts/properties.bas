' Property procedures, Static locals, module-level Private and Global, Option Compare Text
Option Compare Text
Private mName As String
Global gCount As Integer

Property Get Name() As String
    Name = "<" & mName & ">"
End Property

Property Let Name(value As String)
    mName = UCase(value)
    gCount = gCount + 1
End Property

Function NextId() As Long
    Static last As Long
    last = last + 1
    NextId = last
End Function

Sub Main()
    Name = "peak"
    Name = "list"
    Debug.Print Name; gCount
    Debug.Print NextId; NextId; NextId
    Debug.Print "ABC" = "abc"; "a" < "B"; InStr("Hello", "L")
    Dim e As Object
    Set e = Err
    Debug.Print e Is Err; TypeName(e)
    Set e = Nothing
    Debug.Print e Is Nothing
    e = 5
End Sub
