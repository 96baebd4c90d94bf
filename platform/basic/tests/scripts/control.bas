Function Grade(n)
    Select Case n
        Case Is < 0: Grade = "neg"
        Case 0: Grade = "zero"
        Case 1 To 5, 7: Grade = "low"
        Case "x", "y": Grade = "letter"
        Case Else: Grade = "high"
    End Select
End Function

Sub Main()
    Dim i, s, n
    For i = 1 To 10
        If i Mod 2 = 0 Then s = s & "e" Else s = s & "o"
    Next
    Debug.Print s
    For i = 10 To 1 Step -3: Debug.Print i;: Next: Debug.Print
    For i = 0 To 1 Step 0.25: s = i: Next: Debug.Print s; i
    Debug.Print Grade(-1); " "; Grade(0); " "; Grade(3); " "; Grade(7); " "; Grade("y"); " "; Grade(6)
    n = 5
    If n > 10 Then
        Debug.Print "big"
    ElseIf n > 3 Then
        Debug.Print "medium"
    Else
        Debug.Print "small"
    End If
    n = 0
    Do While n < 3: n = n + 1: Loop
    Debug.Print n
    Do: n = n + 1: Loop Until n >= 7
    Debug.Print n
    Do Until n = 10
        n = n + 1
        If n = 9 Then Exit Do
    Loop
    Debug.Print n
    While n > 0: n = n - 2: Wend
    Debug.Print n
    For i = 1 To 100
        If i = 4 Then Exit For
    Next
    Debug.Print i
    n = 0
again:
    n = n + 1
    If n < 5 Then GoTo again
    Debug.Print n
    For i = 1 To 3
        For n = 1 To 3
            If n = 2 Then GoTo out
        Next
    Next
out:
    Debug.Print i; n
End Sub
