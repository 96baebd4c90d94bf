Sub Main()
    Dim i As Integer, s As String
    s = "a"
    For i = 1 To 3
        s = s & i
    Next i
    Debug.Print s; Len(s)
    Debug.Print 7 \ 2, 7 Mod 3, 2 ^ 10, -2 ^ 2
End Sub
