' Print # and Debug.Print as the dialect spaces them: numbers with a sign space and a
' trailing space, zones of 14 columns after a comma, Spc, Tab and Width #.
Sub Main()
    Dim f As Integer, line As String
    f = FreeFile
    Open "spacing.txt" For Output As #f
    Print #f, 100; "x"; -5
    Print #f, "a", "b"; 1.5
    Print #f, "ab"; Spc(3); "cd"; Tab(10); "ef"; Tab(4); "gh"
    Print #f, True; Null; #2024-03-05#
    Print #f, "start";
    Print #f, "-continued"
    Print #f,
    Width #f, 4
    Print #f, "abcdefghij"
    Close #f
    Open "spacing.txt" For Input As #f
    Do While Not EOF(f)
        Line Input #f, line
        Debug.Print "[" & line & "]"
    Loop
    Close
    Debug.Print 7; "y"; -2.25
    Debug.Print "p", "q"
    Debug.Print Tab(6); "t"; Spc(2); "s"
End Sub
