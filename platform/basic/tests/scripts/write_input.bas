' Write # quotes texts, writes numbers bare, #TRUE#, #NULL# and dates as #yyyy-mm-dd#;
' Input # reads every field back to its value.
Sub Main()
    Dim line As String, a, b, c, d, e, g, h, k
    Dim s As String
    Open "fields.txt" For Output As #1
    Write #1, "Smith, John", 42, -1.5, True
    Write #1, #2024-01-31#, #13:45:30#, #2024-01-31 08:00:00#, Null
    Write #1, , "say ""x""", 007
    Write #1,
    Close #1
    Open "fields.txt" For Input As #1
    Do While Not EOF(1)
        Line Input #1, line
        Debug.Print "[" & line & "]"
    Loop
    Close #1
    Open "fields.txt" For Input As #1
    Input #1, a, b, c, d
    Debug.Print a; "|"; TypeName(b); b; "|"; c; "|"; TypeName(d); d
    Input #1, e, g, h, k
    Debug.Print TypeName(e); " "; Format(e, "yyyy-mm-dd"); " "; TypeName(g); " "; g; " "; Format(h, "yyyy-mm-dd hh:nn"); " "; IsNull(k)
    Close #1
    Open "fields.txt" For Input As #1
    Line Input #1, line
    Line Input #1, line
    Input #1, a, s
    Debug.Print IsEmpty(a); " ["; s; "]"
    Close #1
    Open "fields.txt" For Input As #1
    On Error Resume Next
    Do
        Input #1, a
    Loop Until Err.Number <> 0
    Debug.Print "end:"; Err.Number; Err.Description
End Sub
