' Errors of built-ins and objects, trapped and reported with their numbers
Sub Main()
    On Error Resume Next
    Dim o
    Set o = CreateObject("No.Such.Class")
    Debug.Print Err.Number; Err.Description
    Err.Clear
    x = Mid("abc", 0)
    Debug.Print Err.Number
    Err.Clear
    x = Sqr(-4)
    Debug.Print Err.Number
    Err.Clear
    x = CLng("12x")
    Debug.Print Err.Number
    Err.Clear
    x = CInt(40000)
    Debug.Print Err.Number
    Err.Clear
    Dim a(2)
    x = a(3)
    Debug.Print Err.Number
    Err.Clear
    Resume Next
    Debug.Print Err.Number
    On Error GoTo 0
    Debug.Print Error(11); " / "; Error(1234)
    Err.Raise vbObjectError + 5, , "object error"
End Sub
