' Line continuation, ByRef array elements, module arrays, Select Case True, handler exits
Dim table(1 To 3) As Double

Sub Twice(ByRef v)
    v = v * 2
End Sub

Function Classify(x) As String
    Select Case True
        Case x < 0: Classify = "negative"
        Case x = 0: Classify = "zero"
        Case Else: Classify = "positive"
    End Select
End Function

Function Guarded(x)
    On Error GoTo failed
    Guarded = 10 \ x
    Exit Function
failed:
    Guarded = -1
    Exit Function
End Function

Sub Main()
    Dim total As Double, i As Integer
    table(1) = 1.5: table(2) = 2.5: table(3) = _
        3.5
    Twice table(2)
    For i = LBound(table) To UBound(table)
        total = total + _
                table(i)
    Next
    Debug.Print total; Classify(-2); " "; Classify(0); " "; Classify(5)
    Debug.Print Guarded(3); Guarded(0); Guarded(5)
    Dim s As String
    s = "a" & _
        "b" & "c"   ' a comment after code
    Rem a comment line
    Debug.Print s; Len(s); IIf(Len(s) > 2, "long", "short")
    Debug.Print
    Debug.Print "end"
End Sub
