Function Divide(a, b)
    Divide = a / b
End Function

Function Safe(a, b)
    On Error GoTo fail
    Safe = Divide(a, b)
    Exit Function
fail:
    Safe = "error " & Err.Number & ": " & Err.Description
End Function

Sub Main()
    Dim x, tries
    Debug.Print Safe(6, 3); " / "; Safe(1, 0)
    On Error Resume Next
    x = 1 / 0
    Debug.Print Err.Number; Err.Description
    Err.Clear
    Debug.Print Err.Number
    On Error GoTo handler
    tries = 0
    x = 10 / tries
    Debug.Print "after resume"; x
    Err.Raise 1234, "MySource", "custom failure"
    Debug.Print "after resume next"
    On Error GoTo 0
    x = Array(1)(5)
    Exit Sub
handler:
    Debug.Print "handler"; Err.Number; Err.Source; " "; Err.Line
    If Err.Number = 11 Then
        tries = 2
        Resume
    End If
    Resume Next
End Sub
